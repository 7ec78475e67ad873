import QtQuick 2.15

// Says, over a page that fills the screen, whose page it is and how to leave;
// it takes none of the page's input and goes by itself.
Rectangle {
    id: notice
    objectName: "fullScreenNotice"
    property alias text: label.text
    property int shownMs: 4000

    // Set when it is placed; the first values come before it has a parent.
    x: parent ? (parent.width - width) / 2 : 0
    y: 24
    width: Math.min(label.implicitWidth, parent ? parent.width - 80 : 0) + 40
    height: label.implicitHeight + 24
    radius: 8
    color: "#e0303030"
    enabled: false

    Text {
        id: label
        anchors.centerIn: parent
        width: parent.width - 40
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        color: "white"
        font.pixelSize: 18
    }

    Timer {
        interval: notice.shownMs
        running: true
        onTriggered: notice.visible = false
    }
}
