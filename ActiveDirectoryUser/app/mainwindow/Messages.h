#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <type_traits>
#include <utility>

// The program's one information box: modal over the active window, title "Information",
// the warning (exclamation) icon and one OK button. A carriage return starts a new line, so
// "message\r\rerror text" shows an empty line between the two.
void ShowInfo(const QString& text);

// Title of the application ("Active Directory Administratör för Quillmor program"), used by
// the general error handler.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// The general error handler: an error box (critical icon, the application title, the text).
// The program goes on running afterwards.
void ShowGeneralError(const QString& text);
// Call inside catch (...): shows the current exception through ShowGeneralError
// (qmad::db::DbError and other std::exception by their text).
void HandleCurrentException();
// The text of the current exception (inside catch only).
QString CurrentExceptionText();

// Runs an action so that no exception leaves it: an error goes to the general error handler.
// Returns false when the action threw.
bool RunGuarded(const std::function<void()>& action);

// QObject::connect for handlers that may throw: the handler runs under RunGuarded. The
// handler may take the signal's arguments or none.
//   ConnectGuarded(w.BitBtn1, &QPushButton::clicked, &w, [&w] { ... });
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, const QObject* context,
                                       Handler handler) {
    return QObject::connect(sender, signal, context,
                            [handler = std::move(handler)](auto&&... args) mutable {
                                RunGuarded([&] {
                                    if constexpr (std::is_invocable_v<Handler&, decltype(args)...>)
                                        handler(std::forward<decltype(args)>(args)...);
                                    else
                                        handler();
                                });
                            });
}
