package orvel;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import org.junit.jupiter.api.Test;

/** Numbers handed straight to the natives, as no wrapper method would hand them. */
class NativesTest {
  @Test
  void numbersOutOfRange() {
    Orvel.libraryInit();
    try (Session session = new Session()) {
      session.loadFile(Path.of(System.getProperty("orvel.fixtures"), "t.csp").toString());
      IllegalArgumentException model = assertThrows(IllegalArgumentException.class,
          () -> orvelJNI.Session_evaluateProcess(Session.getCPtr(session), session, "IMPL", 258, 0, null));
      assertTrue(model.getMessage().startsWith("model must be a semantic model from 0 to 7, not 258"),
          model.getMessage());
      IllegalArgumentException event = assertThrows(IllegalArgumentException.class,
          () -> orvelJNI.Session_uncompileEvent(Session.getCPtr(session), session, 4294967297L));
      assertTrue(event.getMessage().contains("4294967297"), event.getMessage());
      assertEquals(0, orvelJNI.ProgressReporter_INVALIDTASK_get());
    }
  }
}
