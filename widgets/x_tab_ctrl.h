// The tab control of the settings dialog: each tab shows its page, and a
// disabled tab can be neither clicked nor selected in code; such a
// selection is undone.
#pragma once

#include <QTabWidget>

namespace dashview {

class CXTabCtrl : public QTabWidget {
    Q_OBJECT
public:
    explicit CXTabCtrl(QWidget *parent = nullptr);

    void EnableTab(int index, bool enable);
    bool IsTabEnabled(int index) const { return isTabEnabled(index); }

private:
    void OnCurrentChanged(int index);

    int previous_ = 0;
};

} // namespace dashview
