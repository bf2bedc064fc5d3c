// The switches of the window's own program: how it draws (the screen's
// size, filtering, the far view, the hint line), and what it plays (the net
// link, the training battle). Set once as the battle program starts; the
// window reads them, the rules never do.
#pragma once

#include "battle/session/options.h"

namespace vxm {

const Options& windowOptions();
void setWindowOptions(const Options& options);
// The timedemo and the frame-cost check draw a pose both ways to compare.
void setLiteralDraw(bool literal);

} // namespace vxm
