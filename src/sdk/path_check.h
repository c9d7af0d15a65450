#pragma once

// Path checks for names that come from scripts or content: a resolved path
// must stay inside the folder it was meant for, through ".." steps and
// symbolic links alike.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Vrox {

// Backslashes become forward slashes.
std::string ForwardSlashes(std::string_view path);

// Whether `path` is `folder` itself or lies below it, comparing whole path
// components ("/data2/x" is not below "/data"). Both in forward-slash form.
bool IsBelow(std::string_view path, std::string_view folder);

// `relative` joined to `folder` when the result stays inside the folder, also
// after following symbolic links; nothing otherwise (absolute paths, ".."
// steps, links leading out).
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& folder, std::string_view relative);

// The part of `path` below `folder` (see IsBelow), "" for the folder itself,
// or nothing when it is not below.
std::optional<std::string> RelativeBelow(std::string_view path, std::string_view folder);

}  // namespace Vrox
