/* Nothing of the Java binding follows the shared interface's declarations. */
