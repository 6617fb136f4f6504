package orvel;

import java.io.File;
import java.net.URISyntaxException;
import java.nio.file.Path;
import java.security.CodeSource;

/**
 * Loads liborvel_java: from java.library.path first (System.loadLibrary), then from an
 * installation, where the jar lies in share/java and the library in lib: ../../lib/liborvel_java.so
 * relative to the folder of the jar this class came from. When both fail, the error names both
 * places and why each failed.
 */
final class NativeLoader {
  private NativeLoader() {}

  static void load() {
    UnsatisfiedLinkError fromPath;
    try {
      System.loadLibrary("orvel_java");
      return;
    } catch (UnsatisfiedLinkError error) {
      fromPath = error;
    }
    // Each message names the place tried: "no orvel_java in java.library.path: ...", then the file.
    Path installed = besideJar();
    if (installed == null) {
      throw failure(fromPath.getMessage() + "; and the classes were not loaded from a jar to look beside", fromPath);
    }
    try {
      System.load(installed.toString());
    } catch (UnsatisfiedLinkError error) {
      throw failure(fromPath.getMessage() + "; beside the jar: " + error.getMessage(), error);
    }
  }

  private static UnsatisfiedLinkError failure(String tried, UnsatisfiedLinkError cause) {
    UnsatisfiedLinkError error = new UnsatisfiedLinkError("Cannot load the library orvel_java: " + tried);
    error.initCause(cause);
    return error;
  }

  /** ../../lib/liborvel_java.so relative to the folder of this class's jar, or null. */
  private static Path besideJar() {
    CodeSource source = NativeLoader.class.getProtectionDomain().getCodeSource();
    if (source == null || source.getLocation() == null) {
      return null;
    }
    File location;
    try {
      location = new File(source.getLocation().toURI());
    } catch (URISyntaxException | IllegalArgumentException error) {
      return null;
    }
    if (!location.isFile()) {
      return null;
    }
    Path folder = location.getAbsoluteFile().toPath().getParent();
    return folder.resolve("../../lib/liborvel_java.so").normalize();
  }
}
