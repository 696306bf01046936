import QtQuick

// The widget city: the user's cities, a check mark on the one the widget shows.
CheckListView {}
