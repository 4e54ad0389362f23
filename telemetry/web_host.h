// The web engine behind the map view, kept in a module of its own that the
// program loads only when it first shows a page: linking the engine into the
// program would make every start-up pay for loading it.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QWidget;

namespace dashview {

class WebHost {
public:
    virtual ~WebHost() = default;
    // The page view, a child of the parent given at creation.
    virtual QWidget *Widget() = 0;
    virtual void Load(const QUrl &url) = 0;
    virtual void Run(const QString &script, std::function<void(const QVariant &)> done) = 0;
};

struct WebHostEvents {
    std::function<void(bool ok)> loaded;
    // Console lines of the shown page itself.
    std::function<void(const QString &text)> message;
};

// The module's one entry point, looked up by this name.
using CreateWebHostFn = WebHost *(*)(QWidget *parent, const WebHostEvents *events);
inline constexpr char kCreateWebHostSymbol[] = "dashview_create_web_host";

} // namespace dashview
