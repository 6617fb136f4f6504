package orveltest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import orvel.Orvel;
import orvel.ProgressReporter;
import orvel.SemanticModel;
import org.junit.jupiter.api.Test;

class FrameTest {
  @Test
  void constantsAndVersion() {
    assertEquals(1, Orvel.TAU);
    assertEquals(0, Orvel.INVALIDEVENT);
    assertEquals(0, ProgressReporter.INVALIDTASK);
    String[] names = {"Default", "Traces", "Failures", "FailuresDivergences", "Refusals", "RefusalsDivergences",
        "Revivals", "RevivalsDivergences"};
    SemanticModel[] models = SemanticModel.values();
    assertEquals(names.length, models.length);
    for (int i = 0; i < names.length; ++i) {
      assertEquals(names[i], models[i].name());
      assertEquals(i, models[i].swigValue());
    }
    Support.init();
    assertFalse(Orvel.version().isEmpty());
  }
}
