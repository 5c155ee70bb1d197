// The plug-in icon in the host, loaded once after load or after term.
#pragma once

// Registers the resources again and hands ":/template/icon.png" to the host into listIcon (0 when
// it cannot be read or the host refuses it); sets resourcesLoaded.
void loadListIcon();
