#include "button_texts.h"

#include "string_table.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>

#include <cstring>

namespace dashview::res {
namespace {

struct ButtonText {
    const char *qtText; // as Qt asks for it
    int id;
};
constexpr ButtonText kButtons[] = {
    {"OK", IDS_OK},
    {"Cancel", IDS_BUTTON_CANCEL},
    {"&Yes", IDS_BUTTON_YES},
    {"&No", IDS_BUTTON_NO},
    {"Close", IDS_BUTTON_CLOSE},
    {"Save", IDS_BUTTON_SAVE},
    {"Open", IDS_BUTTON_OPEN},
    {"Apply", IDS_BUTTON_APPLY},
    {"Discard", IDS_BUTTON_DISCARD},
    {"Retry", IDS_BUTTON_RETRY},
    {"Ignore", IDS_BUTTON_IGNORE},
    {"Abort", IDS_BUTTON_ABORT},
};

class StandardButtonTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override {
        // English keeps Qt's own texts; an empty answer lets them through.
        if (Language() != LANG_KOREAN || !context || !sourceText || std::strcmp(context, "QPlatformTheme") != 0)
            return {};
        for (const ButtonText &b : kButtons)
            if (std::strcmp(sourceText, b.qtText) == 0)
                return LoadString(b.id);
        return {};
    }
};

} // namespace

void InstallStandardButtonTexts() {
    // Owned by the application: a later application gets one of its own.
    static QPointer<QTranslator> installed;
    auto *app = QCoreApplication::instance();
    if (!app || installed)
        return;
    installed = new StandardButtonTranslator(app);
    QCoreApplication::installTranslator(installed);
}

} // namespace dashview::res
