// Not a shared library script on purpose: every document that imports it gets its own copy, so
// the objects launchDialog creates live in that document's context.
.import QtQml 2.15 as QtQml

// Whether a point, given in the component's own coordinates, lies inside it.
function isInComponent(point, component) {
    return point.x >= 0 && point.x <= component.width && point.y >= 0 && point.y <= component.height;
}

// The one way dialogs and popups are created. A dialog that announces its own destruction is
// counted by the parent it is launched over, when that parent keeps such a count.
function launchDialog(componentName, directParent, options, functor) {
    console.debug("Opening dialog " + componentName + " ...");
    var component = Qt.createComponent(componentName);
    if (component.status !== QtQml.Component.Ready) {
        console.warn("Component Error: " + component.errorString());
        return;
    }

    var object = component.createObject(directParent, options || {});
    if (object === null) {
        console.warn("Component Error: " + component.errorString());
        return;
    }

    if (typeof object.dialogDestruction !== "undefined") {
        if (typeof directParent.onDialogCreated === "function") {
            directParent.onDialogCreated(componentName);
        }
        if (typeof directParent.onDialogClosed === "function") {
            object.dialogDestruction.connect(directParent.onDialogClosed);
        }
    }

    if (typeof functor === "function") {
        functor(object);
    }
}

// Moves a dragged window by the mouse's travel, keeping it 10 px inside the component's edges.
// The mouse position is in the component's coordinates (the dragging area covers it whole).
// Returns the position to measure the next move from.
function movePopupInsideComponent(component, window, mouse, old_x, old_y) {
    var margin = 10;
    var p = { x: mouse.x, y: mouse.y };

    var newX = Math.max(window.x + (p.x - old_x), margin);
    if (newX + window.width >= component.width - margin) {
        newX = component.width - margin - window.width;
    }
    window.x = newX;

    var newY = Math.max(window.y + (p.y - old_y), margin);
    if (newY + window.height >= component.height - margin) {
        newY = component.height - margin - window.height;
    }
    window.y = newY;

    return [p.x, p.y];
}
