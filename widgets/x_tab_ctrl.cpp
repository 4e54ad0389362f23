#include "x_tab_ctrl.h"

#include <QSignalBlocker>
#include <QTabBar>

namespace dashview {

CXTabCtrl::CXTabCtrl(QWidget *parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, &CXTabCtrl::OnCurrentChanged);
}

void CXTabCtrl::EnableTab(int index, bool enable) {
    setTabEnabled(index, enable);
    // Qt moves off a tab it disables; the page shown stays the one selected.
    if (!enable && currentIndex() != previous_ && isTabEnabled(previous_))
        setCurrentIndex(previous_);
}

void CXTabCtrl::OnCurrentChanged(int index) {
    if (index >= 0 && !isTabEnabled(index)) {
        const QSignalBlocker block(this);
        setCurrentIndex(previous_);
        return;
    }
    previous_ = index;
}

} // namespace dashview
