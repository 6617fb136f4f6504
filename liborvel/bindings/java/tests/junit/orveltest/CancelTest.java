package orveltest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.TimeUnit;
import orvel.Assertion;
import orvel.CancelledError;
import orvel.Canceller;
import orvel.Session;
import org.junit.jupiter.api.Test;

class CancelTest {
  @Test
  void cancelFromAnotherThread() {
    ScheduledExecutorService timer = Executors.newSingleThreadScheduledExecutor();
    try (Session session = Support.load("long.csp"); Canceller canceller = new Canceller()) {
      Assertion assertion = session.assertions().get(0);
      long[] cancelledAt = new long[1];
      timer.schedule(() -> {
        cancelledAt[0] = System.nanoTime();
        canceller.cancel();
      }, 300, TimeUnit.MILLISECONDS);
      CancelledError error = assertThrows(CancelledError.class, () -> assertion.execute(canceller));
      long stopped = System.nanoTime();
      assertEquals("Cancelled", error.getMessage());
      assertInstanceOf(orvel.Error.class, error);
      assertTrue(canceller.cancelled());
      assertTrue(stopped - cancelledAt[0] < TimeUnit.SECONDS.toNanos(5), "stopped " + (stopped - cancelledAt[0]) + " ns after cancel");
    } finally {
      timer.shutdownNow();
    }
  }
}
