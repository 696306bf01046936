import QtQuick

// The poem kinds of the upper or the lower couplet, a check mark on each kind in the list.
CheckListView {}
