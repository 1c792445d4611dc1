/*
 * Filters an answer in two passes that keep its order: the first drops recorded messages, the
 * second drops external ones if a viewer message is left.
 */
#include "messagelist.h"

#include <algorithm>

QList<Vellora::Message> messagesToShow(const QList<Vellora::Message>& answer,
                                       const std::function<bool(const QString& code)>& isRecorded)
{
    QList<Vellora::Message> shown;
    for (const Vellora::Message& message : answer) {
        if (!isRecorded(message.getCode()))
            shown.append(message);
    }
    const auto opensInViewer = [](const Vellora::Message& message) { return !message.isOpenExternal(); };
    // Tested on what is left, so a recorded viewer message holds nothing back: with only external
    // messages left, all of them stay.
    if (std::any_of(shown.cbegin(), shown.cend(), opensInViewer)) {
        shown.erase(std::remove_if(shown.begin(), shown.end(),
                                   [](const Vellora::Message& message) { return message.isOpenExternal(); }),
                    shown.end());
    }
    return shown;
}
