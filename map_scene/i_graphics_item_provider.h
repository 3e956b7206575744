#pragma once

class QGraphicsItem;

namespace scene_provider {

// Turns a map's source settings into the one item that forms its background.
class IGraphicsItemProvider
{
public:
    IGraphicsItemProvider() = default;
    IGraphicsItemProvider(const IGraphicsItemProvider&) = delete;
    IGraphicsItemProvider& operator=(const IGraphicsItemProvider&) = delete;
    virtual ~IGraphicsItemProvider() = default;

    // The item built by the constructor, the same every time; null when the
    // provider draws nothing. It has no parent and the provider never deletes
    // it: the scene that shows it does.
    virtual QGraphicsItem* GetGraphicsItem() = 0;
};

} // namespace scene_provider
