#include "helpdialog.h"

#include "ui_helpdialog.h"

#include <QPushButton>

Helpdialog::Helpdialog(QWidget* parent) : QDialog(parent, Qt::WindowTitleHint), ui(new Ui_Helpdialog)
{
    ui->setupUi(this);
    connect(ui->pushButton, &QAbstractButton::clicked, this, &QDialog::accept);
}

Helpdialog::~Helpdialog()
{
    delete ui;
}

void Helpdialog::setText(const QString& title, const QString& text)
{
    setWindowTitle(title);
    // Plain text always: a title or text that starts with a tag is shown as written.
    ui->textEdit->setPlainText(title + QStringLiteral("\n\n") + text);
}
