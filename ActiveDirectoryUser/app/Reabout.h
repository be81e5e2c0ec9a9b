#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The about box: program name and version, the operating system, physical memory and the
// program folder, and a button that starts a system-information program. Opened modally
// from the main window's menu "&?" -> "&Om...".
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner = nullptr);

    QLabel* ProgramIcon = nullptr;
    QLabel* Label1 = nullptr;  // "Active Directory"
    QLabel* Label7 = nullptr;  // "för Quillmor program"
    QLabel* Label6 = nullptr;  // version
    QLabel* Label2 = nullptr;  // ownership notice
    QLabel* Image1 = nullptr;
    QPushButton* OKButton = nullptr;
    QLabel* Label5 = nullptr;  // web address
    QFrame* Bevel1 = nullptr;
    QLabel* OS = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* PhysMem = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* FreeRes = nullptr;
    QLabel* Label8 = nullptr;        // "Arbetskatalog:"
    QLabel* Label9 = nullptr;        // the program folder
    QPushButton* BitBtn1 = nullptr;  // "System information"

    void FormCreate();
    void Label5MouseMove();
    void FormMouseMove();
    void BitBtn1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void setLabel5Underlined(bool underlined);
};
