#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

class QAction;

namespace Vellora {

// The notification-area icon of a -check run that found something new: it
// shows the answer in a balloon and lets the user open the client or the
// messages later, or close the run.
class SystemTray : public QObject
{
    Q_OBJECT

public:
    explicit SystemTray(QObject* parent = nullptr);
    ~SystemTray() override;

    // Shows the icon and a balloon with text for 10 s.
    void showMessage(const QString& text);
    // Enables the menu entries that a -check result offers.
    void actionsBasedOnReturn(int code);
    void hide();

signals:
    // The user asks for the client: its menu entry, a double-click on the
    // icon or a click on the balloon.
    void launchClient();
    void launchMessages();

public slots:
    void onActivatedactivated(QSystemTrayIcon::ActivationReason aReason);

private:
    QSystemTrayIcon trayIcon;
    QMenu trayMenu;
    QAction* launchAction;
    QAction* messagesAction = nullptr;  // none in manager mode
};

}  // namespace Vellora
