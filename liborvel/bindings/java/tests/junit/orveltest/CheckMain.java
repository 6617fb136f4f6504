package orveltest;

import orvel.Assertion;
import orvel.Orvel;
import orvel.ProgressReporter;
import orvel.Session;

/**
 * Checks every assertion of a script and prints its verdict, then shuts the library down. With
 * --throw-off-caller, a progress reporter whose taskStarted throws on every thread but the caller's
 * is active meanwhile.
 */
public final class CheckMain {
  private CheckMain() {}

  public static void main(String[] arguments) {
    Orvel.libraryInit();
    Thread caller = Thread.currentThread();
    ProgressReporter reporter = new ProgressReporter() {
      @Override
      public void taskStarted(long id, long parent, String name) {
        if (Thread.currentThread() != caller)
          throw new IllegalStateException("off the caller's thread");
      }
    };
    boolean throwing = arguments[0].equals("--throw-off-caller");
    if (throwing)
      reporter.activate();
    try (Session session = new Session()) {
      session.loadFile(arguments[arguments.length - 1]);
      for (Assertion assertion : session.assertions()) {
        assertion.execute(null);
        System.out.println(assertion + ": " + (assertion.passed() ? "Passed" : "Failed"));
      }
    }
    if (throwing)
      reporter.deactivate();
    Orvel.libraryExit();
  }
}
