// Placeholder until the preview window is built: opening a preview does nothing.
#include "open_preview.h"

namespace tavik {

void CreatePreviewForm() {}

void OpenPreview(const std::string& /*path*/) {}

} // namespace tavik
