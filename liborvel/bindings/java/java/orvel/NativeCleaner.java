package orvel;

import java.lang.ref.Cleaner;

/** Releases the native objects of wrappers that were collected without being deleted. */
final class NativeCleaner {
  private static final Cleaner CLEANER = Cleaner.create();

  private NativeCleaner() {}

  /** Runs the release once the object is collected, or earlier through the returned handle. */
  static Cleaner.Cleanable register(Object object, Runnable release) {
    return CLEANER.register(object, release);
  }
}
