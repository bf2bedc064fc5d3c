// The view frame: what the server sends a program of a sealed game after each
// tick, one army's view as what changed since the view before it.
//
// A frame is either whole (the first one, a join, a rejoin) or a change to
// the view whose sequence it names. It carries only sections that changed;
// the terrain and the army names come only in a whole frame, since they
// never change. The decoder trusts nothing: every count, number, cell, slot,
// catalogue index and text is checked, and the view it makes is checked as
// a whole (no two units on one cell, no enemy in the army's own colours, ids
// and cells in order), before the caller sees it; the first fault becomes
// one sentence and no view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/sealed/armyView.h"

namespace vxm::sealed {

inline constexpr uint8_t viewFrameVersion = 1;
inline constexpr std::size_t maxShownShells = 4096;
inline constexpr std::size_t maxSoundsHeard = 256;
inline constexpr std::size_t maxSampleNameBytes = 64;
inline constexpr std::size_t maxViewMessages = 64;
inline constexpr std::size_t maxMessageBytes = 255;

using FrameBytes = std::vector<uint8_t>;

// `current` as a change to `previous`; whole when there is no previous, or
// when a change could not say it (another army, an older sequence, another
// map or other army names).
FrameBytes encodeViewFrame(const ArmyView* previous, const ArmyView& current);

// True when a change frame from `previous` to `current` would carry no
// section: only the view's counters moved, which the program keeps itself,
// so the server need not send it.
bool changesNothing(const ArmyView& previous, const ArmyView& current);

// The view a frame makes, applied to `previous` when it is a change (a change
// without the view it names is refused). nullopt with a sentence on any fault.
std::optional<ArmyView> decodeViewFrame(const uint8_t* data, std::size_t size, const ArmyView* previous,
                                        std::string& error);

// The checks a decoded view passes, for a view from anywhere: an empty string
// when it is sound, else the first fault.
std::string checkView(const ArmyView& view);

} // namespace vxm::sealed
