// The embedded resource bundle under ":/template/". Both always return 1; registering a
// registered bundle changes nothing, one removal removes it.
#pragma once

int registerResources();
int unregisterResources();
