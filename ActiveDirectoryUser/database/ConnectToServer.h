#pragma once

class TfrmQMADUserMain;

namespace qmad::database {

// "Anslut till SQL-servern": covers every later stage, logs in to the server of ComboBox1
// with the SQL login, lists its databases in ComboBox2 with the remembered one selected,
// remembers server and login, and uncovers the database choice. A failure keeps every
// stage covered and shows the connection message with the error's text.
void BitBtn1Click(TfrmQMADUserMain& w);

// Shows the cover panels and stacks them in the order given (the last on top).
template <typename... Panels>
void coverStages(Panels*... panels) {
    (panels->show(), ...);
    (panels->raise(), ...);
}

}  // namespace qmad::database
