/*
 * One function-local Options, made on first use, holds the switches that every accessor here reads
 * or writes.
 */
#include "battle/presentation/windowOptions.h"

namespace vxm {

namespace {
Options& held()
{
    static Options options;
    return options;
}
} // namespace

const Options& windowOptions() { return held(); }

void setWindowOptions(const Options& options) { held() = options; }

void setLiteralDraw(bool literal) { held().literalDraw = literal; }

} // namespace vxm
