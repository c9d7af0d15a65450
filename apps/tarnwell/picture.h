#pragma once

// `tarnwell picture`: a scene of an installed root, run for some seconds of
// frames on the virtual clock, and what a camera (or the whole screen, with
// the scene's UI panels over it) then shows, written as PNG; or a contact
// sheet of several moments with their time stamps.

#include <optional>
#include <string>

namespace Tarnwell::app {

struct PictureOptions {
  std::string root;                   // installed root (package/, data/, cache/)
  std::string scene;                  // scene path or name, as the engine loads it
  std::optional<std::string> camera;  // the object carrying the camera; none: the screen
  int width = 1280;
  int height = 720;
  double seconds = 0;  // virtual-clock seconds of frames before the picture
  bool debugLines = false;
  int sheetFrames = 0;  // > 0: that many frames evenly over `seconds`, in one contact sheet
  std::string out;      // PNG file
};

// "1280x720" -> width, height (1 to engine::Image::kMaxSide each); false for
// anything else. Every picture-writing command reads --size with it.
bool ParsePictureSize(const std::string& text, int& width, int& height);

// The exit code: 0 with the file written, 1 when the work failed (the scene
// cannot be read, no such camera, the file cannot be written), 2 for an
// unusable root; one error line on stderr otherwise.
int MakePicture(const PictureOptions& options);

}  // namespace Tarnwell::app
