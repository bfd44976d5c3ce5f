// Placeholder so a layer with no units yet still forms a library.
