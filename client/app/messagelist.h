#pragma once

#include "reply/message.h"

#include <QList>

#include <functional>

// The messages of an answer that the viewer shows, in the server's order:
// those already recorded as shown and loaded are dropped; when any message
// is left that the viewer itself shows, the ones that open in the browser
// wait for a later run (they stay unrecorded).
QList<Vellora::Message> messagesToShow(const QList<Vellora::Message>& answer,
                                       const std::function<bool(const QString& code)>& isRecorded);
