#pragma once
// What the rest of the program asks of the preview window.

#include <string>

namespace tavik {

// Creates the preview window, hidden; called once at start-up, after the main window.
void CreatePreviewForm();

// Shows the file at `path` modally, from page 1; returns once the preview is closed. Raises
// rtl::IoError when the file cannot be read, and the preview is then not shown.
void OpenPreview(const std::string& path);

} // namespace tavik
