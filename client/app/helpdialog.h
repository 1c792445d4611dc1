#pragma once

#include <QDialog>

class Ui_Helpdialog;

// A title and a text in a fixed-width, read-only view, with a Close button
// that accepts the dialog.
class Helpdialog : public QDialog
{
    Q_OBJECT

public:
    explicit Helpdialog(QWidget* parent = nullptr);
    ~Helpdialog() override;

    // The title names the window and heads the text, a blank line between.
    void setText(const QString& title, const QString& text);

private:
    Ui_Helpdialog* ui;
};
