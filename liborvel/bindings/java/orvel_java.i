/* What the Java binding needs before the declarations of the shared interface: its calling
 * conventions, the ownership of its wrappers, its error classes, its most-derived results, the
 * equality of values, the progress reporter director and the list classes' template. */

%include "java_conventions.swg"
%include "java_classes.swg"
