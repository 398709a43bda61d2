// Placeholder entry points of areas not built yet: every area now has its own, so none is left here.
