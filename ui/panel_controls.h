// The panel's controls: their numbers, where each stands on the panel, how it looks, and the
// building of them all as children of the panel widget.
#pragma once

#include <QPoint>
#include <QProgressBar>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <map>

#include "synth/constants.h"

namespace qlt {

class DisplayLabel;
class MarqueeLine;

// The panel's controls by number; the numbers also name their widgets ("control" and the
// number).
enum class ControlId : int {
  OpenButton = 0,
  StopButton = 1,
  PauseButton = 2,
  MainLevelBarLeft = 4,
  MainLevelBarRight = 5,
  FirstChannelLevelBar = 6,  // one per channel, in channel order, up to 21
  ActivityLine = 22,
  TotalTimeLabel = 26,
  ElapsedTimeLabel = 27,
  VolumeBar = 28,
  SeekBar = 29,
  TitleLabel = 30,
  CloseImage = 31,
  PlayIndicator = 34,
  PauseIndicator = 36,
  StopIndicator = 38,
};

// The level bars, the two main ones first, then one per channel.
inline constexpr int kLevelBarCount = 2 + kChannelCount;

// Every control by number, and the ones the window drives by name. The widgets belong to the
// panel.
struct PanelControls {
  std::map<ControlId, QWidget*> byId;
  DisplayLabel* titleLabel = nullptr;
  DisplayLabel* elapsedTimeLabel = nullptr;
  DisplayLabel* totalTimeLabel = nullptr;
  QSlider* volumeBar = nullptr;
  QSlider* seekBar = nullptr;
  QProgressBar* levelBars[kLevelBarCount] = {};
  MarqueeLine* activityLine = nullptr;
};

// Called with a control's number when the user activates it: a button or the close image
// clicked, the volume bar moved.
using Activated = std::function<void(ControlId id)>;

// Builds every control on `panel` at its place (the state indicators hidden, the volume at 100)
// and records them in `controls`.
void buildPanelControls(QWidget* panel, PanelControls& controls, const Activated& activated);

// Whether a left press at `position` (panel coordinates, pixels) starts a seek drag: it lies in
// the seek bar's rectangle or on its far edges, one pixel right of and below the widget.
bool inSeekHitBox(QPoint position);

}  // namespace qlt
