#pragma once
// The full web engine behind the browser panels, where the program is built
// with one (Qt WebEngine) and the display can show it.

// Makes every new browser panel use the web engine; false, and nothing
// changes, where there is none or the display is headless.
bool UseWebEngineViews();
