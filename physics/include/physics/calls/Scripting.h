#pragma once
// What the physics ask of the scripting: the buffer the script function
// GetPhantomEntered returns. The scripting defines this.

// Copies the name of the phantom a pod has just entered.
void SetPhantomEntered(const char* name);
