#pragma once
// What a screen reader sees of a TImage: a picture (role Graphic) named with the image's
// accessible name; when its owner tells it what the picture shows as lines of text
// (TImage::SetTextLines), it becomes a document (role Document) whose children are those lines,
// one static text each, in order, each at its place on the picture. A new picture announces
// itself (ObjectReorder, then NameChanged of the image).

#include <QAccessibleWidget>
#include <QList>

namespace tavik::components {

class TImage;

class ImageAccessible : public QAccessibleWidget {
public:
    explicit ImageAccessible(TImage* image);
    ~ImageAccessible() override;

    QAccessible::Role role() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    TImage* Image() const;

    mutable QList<QAccessible::Id> lines_;
};

// The notice of image.cpp; does nothing while no reader listens.
void AnnounceTextLines(TImage* image);

} // namespace tavik::components
