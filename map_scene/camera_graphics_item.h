#pragma once

#include "foundation/map_camera.h"

#include <QColor>
#include <QGraphicsItem>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <vector>

// One camera's icon on the map: the icon scaled, tinted and turned by the
// camera's angle, a ring in the colour of its live state, a highlight ring and
// the number caption (neither turned). GUI thread only.
//
// What it paints is kept as a picture per live state, drawn for the device
// transform of the last paint (its sub-pixel offset included), so a state
// refresh of the whole map is one copy per icon. Any other change, a zoom or
// a move by a fraction of a pixel draws the pictures anew.
class CameraGraphicsItem : public QGraphicsItem
{
public:
    enum
    {
        Type = UserType + 1
    };
    enum StateIndication
    {
        kIndicationRing = 0,
        kIndicationIconColor = 1,
        kIndicationNone = 2
    };

    // The icon is a mask: only its alpha shows, in the camera's colour.
    CameraGraphicsItem(QPixmap icon, MapCamera camera, int stateIndication, QGraphicsItem* parent = nullptr);
    ~CameraGraphicsItem() override;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    static QColor StateColor(int state);

    // Repaints only when the state changes; a state seen before is not drawn
    // again.
    void SetState(int state);
    void SetStateIndication(int type);
    // Every field of the record; the item's position stays, its size follows
    // the new scale at once.
    void SetCamera(const MapCamera& camera);
    MapCamera GetCamera() const;
    void SetPixmap(QPixmap pixmap);
    void SetHighlight(QColor color, bool on);
    void SetShowCaption(bool on);

    int GetNumber() const;
    QString GetName() const;
    QString GetInfo() const;

    void SetNumber(int number);
    void SetAngle(int angle);
    void SetAlpha(float alpha);
    void SetScale(float scale);
    void SetColor(std::uint32_t color);
    void SetName(const QString& name);
    void SetInfo(const QString& info);
    int GetAngle() const;
    float GetAlpha() const;
    float GetScale() const;
    std::uint32_t GetColor() const;
    int GetState() const;
    int GetStateIndication() const;
    QString GetNumberText() const;

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    struct StatePicture
    {
        int state;
        // Where the picture's top left goes, relative to the device
        // transform's whole-pixel offset.
        QPoint offset;
        QPixmap picture;
    };

    void RebuildPixmap();
    void DropPictures();
    const StatePicture& PictureFor(const QTransform& subPixel, QPainter::RenderHints hints);
    QRectF PaintedRect() const;
    void PaintDirect(QPainter& painter);
    void DrawTurnedIcon(QPainter& painter);
    void DrawRings(QPainter& painter) const;
    void DrawCaption(QPainter& painter) const;

    QString numberText_;
    MapCamera camera_;
    QPixmap basePixmap_;
    QPixmap pixmap_;
    // The scaled icon in the colour last drawn; with rings that is the
    // record's colour whatever the state.
    QPixmap tinted_;
    QColor tintedColor_;
    bool highlight_ = false;
    bool showCaption_ = false;
    QColor highlightColor_;
    int state_ = 0;
    int stateIndication_;
    // The pictures of the states seen since the last change of anything
    // else, drawn for this transform and these hints.
    std::vector<StatePicture> pictures_;
    QTransform picturesTransform_;
    QPainter::RenderHints picturesHints_;
};
