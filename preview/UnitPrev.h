#pragma once
// FormPrev: the modal hex view of one file, 512 bytes per page.
//
// Page n holds the file's bytes from offset (n - 1) * 512; a file has FileSize div 512 + 1
// pages, so a size that is a whole multiple of 512 (an empty file too) ends with an empty page.
// Each drawing opens the file for reading only, reads the one block of its page and closes it
// again; nothing is kept between pages, and every page costs the same whatever its offset.
// The window is created hidden at start-up and reused for every preview.
//
// The scroll bar's thumb stands for one page against the file's pages; the page keys and a click
// beside the thumb move 16 pages, the arrow keys and each notch of the wheel (over the page too)
// one. A screen reader hears the scroll bar as "page 3 of 5" and reads the page line by line
// (page_text.h).

#include <array>
#include <cstdint>
#include <string>

#include "page_drawing.h"
#include "page_geometry.h"
#include "platform/components/form.h"
#include "platform/components/image.h"
#include "platform/components/scrollbar.h"
#include "platform/runtime/binary_file.h"

namespace tavik {

class TFormPrev : public components::TForm {
    Q_OBJECT
public:
    TFormPrev();

    components::TScrollBar* ScrollBar1;
    components::TImage* Image1;

    std::string FileName;
    rtl::BinaryFile PageFile;
    std::int64_t FileSize = 0;
    std::array<std::uint8_t, preview::kBytesPerPage> PageBuf{};
    int PageBytes = 0;
    std::int64_t Page = 1;

    // Takes FileSize from the file system (keeping the old value when the file is not found)
    // and sets the scroll bar's range to the file's pages.
    void SetupPages();
    // Reads page Page of FileName and draws it on Image1; raises IoError when the file cannot
    // be read.
    void DrawPage();

    void ScrollBar1Change(components::TObject* Sender);
    void FormClick(components::TObject* Sender);

protected:
    // The scroll bar takes the focus whenever the preview is shown, so the keys page at once.
    void showEvent(QShowEvent* event) override;
    // The wheel over the page turns the scroll bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReadPage();
    preview::PageView ShownPage() const;
    void NamePage();
};

extern TFormPrev* FormPrev;

} // namespace tavik
