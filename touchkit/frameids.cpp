/*
 * Looks up an id pair in kFrameRules, both product bounds included; product 0x0050 falls between
 * the ranges and is no frame.
 */
#include "frameids.h"

namespace {

const FrameRule* ruleOf(int vid, int pid)
{
    for (const FrameRule& rule : kFrameRules) {
        if (vid == rule.vendorId && pid >= rule.firstProduct && pid <= rule.lastProduct)
            return &rule;
    }
    return nullptr;
}

}  // namespace

bool isTessaroFrame(int vid, int pid)
{
    return ruleOf(vid, pid) != nullptr;
}

uint32_t frameFamily(int vid, int pid)
{
    const FrameRule* rule = ruleOf(vid, pid);
    return rule ? rule->family : 0;
}
