#pragma once
// Registers the icons of DialogIcons.qrc (the image view's rotation
// buttons, the list scale buttons); the dialogs that use them call it
// first. Repeated calls are harmless.
void initDialogIcons();
