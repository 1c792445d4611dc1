#pragma once

#include "reply/update.h"

#include <QDialog>
#include <QUrl>

class Ui_UserNotofication;
class QEvent;

// The question put before an update is downloaded: names the update, shows
// its release notes on request, and offers Install (accepted), Not Now
// (rejected) and, unless the update is mandatory, Ignore Update (marked
// ignored in the settings store, then rejected).
class UserNotofication : public QDialog
{
    Q_OBJECT

public:
    explicit UserNotofication(QWidget* parent = nullptr);
    ~UserNotofication() override;

    // Fills the question from the run's configuration and brings it to the
    // front; called once, before exec().
    void updateView();

protected:
    void changeEvent(QEvent* event) override;

public slots:
    void openLink(const QUrl& aUrl);
    void updateSelectedUpdate();
    void detailsClicked();
    void ignoreUpdate();

private:
    // The update of the first row; false when the tree is empty.
    bool firstUpdate(Vellora::Update* update) const;

    Ui_UserNotofication* ui;
};
