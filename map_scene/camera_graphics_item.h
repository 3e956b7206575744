#pragma once

#include "foundation/map_camera.h"

#include <QColor>
#include <QGraphicsItem>
#include <QPixmap>
#include <QString>
#include <cstdint>

// One camera's icon on the map: the icon scaled, tinted and turned by the
// camera's angle, a ring in the colour of its live state, a highlight ring and
// the number caption (neither turned). GUI thread only.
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

    // Repaints only when the state changes.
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
    void RebuildPixmap();
    void DrawTurnedIcon(QPainter& painter) const;
    void DrawRings(QPainter& painter) const;
    void DrawCaption(QPainter& painter) const;

    QString numberText_;
    MapCamera camera_;
    QPixmap basePixmap_;
    QPixmap pixmap_;
    bool highlight_ = false;
    bool showCaption_ = false;
    QColor highlightColor_;
    bool dirty_ = false;
    int state_ = 0;
    int stateIndication_;
};
