import QtQuick
import Quorvel

// The shared frame of the catalogue pages: the page frame, an optional header row, the
// category tabs of the current exam (filtered by the page's feature flag) and, under them,
// the page's content view, which fills the remaining height. The content view binds its
// category to currentCategoryId; it stays the same object when the category changes.
Item {
    id: page
    // CategoryTabs.NoFilter, .Zti, .Quality, .TopError or .Secret.
    property int tabFilter: CategoryTabs.NoFilter
    readonly property int currentCategoryId: TabBarController.currCategoryId
    // Placed above the tabs (the home page's exam title row).
    property alias header: headerHolder.data
    default property alias content: contentHolder.data
    readonly property alias tabs: tabBar

    BasicLayoutBuilder {
        anchors.fill: parent

        Item {
            id: padded
            anchors.fill: parent

            Item {
                id: headerHolder
                width: parent.width
                height: childrenRect.height
            }
            CategoryTabBar {
                id: tabBar
                y: headerHolder.height
                width: parent.width
                filter: page.tabFilter
            }
            Item {
                id: contentHolder
                objectName: "catalogueContent"
                y: tabBar.y + tabBar.height + 12
                width: parent.width
                height: parent.height - y
            }
        }
    }
}
