#pragma once

#include "reply/message.h"

#include <QDialog>
#include <QList>
#include <QUrl>

class Ui_UserMessages;

namespace Vellora {
class Service;
}

// The window of a -messages run: shows the server's messages one at a time,
// lets the user step between them, mark them read or open them in the
// browser, records what was read, and ends the run with success (dealt
// with), kNothingAvailable (nothing to show) or kCanceled (put off).
class UserMessages : public QDialog
{
    Q_OBJECT

public:
    explicit UserMessages(QWidget* parent = nullptr);
    ~UserMessages() override;

    void init(Vellora::Service* service);

public slots:
    // Builds the list from the run's answer; the tray may call it again.
    void serviceDone();
    void onLeft();
    void onRight();
    void onRead();
    void onClose();
    // The viewer's own anchors, or a link for the browser.
    void openLink(const QUrl& url);

private:
    void resetTexts();
    void showWindowIcon();
    void showMessage();
    // Offers a message that opens in the browser; ends the run.
    void askAboutExternal(const Vellora::Message& message);
    bool hasCurrentMessage() const;

    Ui_UserMessages* ui;
    Vellora::Service* service = nullptr;
    QList<Vellora::Message> messageList;
    int currentIndex = -1;  // -1: none on show
};
