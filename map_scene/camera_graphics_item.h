#pragma once

#include "foundation/map_camera.h"
#include "map_scene/detail/icon_look.h"
#include "map_scene/detail/icon_picture_cache.h"
#include "map_scene/icon_state.h"

#include <QColor>
#include <QGraphicsItem>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <QTransform>
#include <cstddef>
#include <cstdint>

// One camera's icon on the map: the icon scaled, tinted and turned by the
// camera's angle, a ring in the colour of its live state, a highlight ring and
// the number caption (neither turned). GUI thread only.
//
// What it paints is a picture shared with every icon that looks the same
// (icon, state, colour, scale, angle, caption, zoom), copied to whole device
// pixels; the pictures are kept within a budget of bytes, beyond which icons
// paint directly. The bounding rectangle holds all that is painted (the
// turned icon's corners, the rings' pens, the caption), so a repaint of that
// area alone shows the icon whole; the icon's own rectangle is IconRect and
// its shape.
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
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    static QColor StateColor(IconState state);
    // What the pictures shared by all icons take, and the most they may.
    static std::size_t PicturesBytes();
    static std::size_t PicturesBudgetBytes();

    // (0, 0, 32, 32) without an icon, else the scaled icon's rectangle: what
    // the mouse hits and what turns and scales about its centre.
    QRectF IconRect() const;

    // Repaints only when the state changes.
    void SetState(IconState state);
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
    IconState GetState() const;
    int GetStateIndication() const;
    QString GetNumberText() const;

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void Resize();
    void DropPicture();
    icon_pictures::IconLook Look(const QTransform& linear, QPainter::RenderHints hints) const;
    icon_pictures::IconPictureCache::Held DrawPicture(const icon_pictures::IconLook& look, const QTransform& linear,
                                                      QPainter::RenderHints hints);
    QRectF PaintedRect() const;
    QColor TintColor() const;
    void PaintDirect(QPainter& painter) const;
    void DrawTurnedIcon(QPainter& painter) const;
    void DrawRings(QPainter& painter) const;
    void DrawCaption(QPainter& painter) const;

    QString numberText_;
    MapCamera camera_;
    QPixmap basePixmap_;
    // The icon as drawn, basePixmap_ scaled; empty without one.
    QSize iconSize_;
    QRectF bounds_;
    bool highlight_ = false;
    bool showCaption_ = false;
    QColor highlightColor_;
    IconState state_ = IconState::Grey;
    int stateIndication_;
    // The shared picture of the last paint and the look it was drawn for;
    // holding it keeps it in the cache.
    icon_pictures::IconPictureCache::Held picture_;
    icon_pictures::IconLook pictureLook_;
};
