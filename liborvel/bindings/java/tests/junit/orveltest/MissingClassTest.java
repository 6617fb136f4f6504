package orveltest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import orvel.Assertion;
import orvel.Canceller;
import orvel.Session;
import org.junit.jupiter.api.Test;

/** Runs with a copy of orvel.jar that lacks orvel/CancelledError.class. */
class MissingClassTest {
  @Test
  void errorWhoseClassIsMissing() {
    try (Session session = Support.load("long.csp"); Canceller canceller = new Canceller()) {
      Assertion assertion = session.assertions().get(0);
      canceller.cancel();
      RuntimeException thrown = assertThrows(RuntimeException.class, () -> assertion.execute(canceller));
      assertEquals(RuntimeException.class, thrown.getClass());
      assertEquals("Cancelled", thrown.getMessage());
    }
  }
}
