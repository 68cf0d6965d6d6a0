// Independent check of the game's stored records: classes of the same shape,
// type names and assembly name ("Cragway", version 1.0.0.0) as the game
// writes, read and written by the .NET BinaryFormatter.
//   Cragway.exe write <case> <file>   serialises the case's record
//   Cragway.exe check <case> <file>   deserialises the file and compares it
//                                     field by field with the case's record
using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;

[assembly: AssemblyVersion("1.0.0.0")]

[Serializable]
public class PlayerData {
  public Guid guid;
  public Guid deviceUuid;
  public long playerId;
  public string invite;
  public string nick;
  public bool premium;
  public string country;
  public bool underage;
  public int coins;
  public int jams;
  public List<string> unlockedWorlds;
  public List<string> unlockedVehicles;
  public Dictionary<string, int[]> equippedUpgradeLevels;
  public Dictionary<string, int[]> availableUpgradeLevels;
  public Dictionary<string, long[]> temperatures;
  public Dictionary<string, int> bestDistances;
  public Dictionary<string, long> totalDistances;
  public Dictionary<string, Score> bestScores;
  public long coinDoublerValidTimestamp;
  public long lastFreeGiftTimestamp;
  public long lastDailyGiftTimestamp;
  public bool ratedGame;
  public string lastRatedVersion;
  public bool facebookPromptShown;

  [Serializable]
  public class Score {
    public float Progress;
    public bool Completed;
    public int Distance;
    public float Time;
    public int Rank;
    public bool Flag;
  }
}

public struct Color {
  public float r, g, b, a;
  public Color(float r, float g, float b, float a) { this.r = r; this.g = g; this.b = b; this.a = a; }
}

[Serializable]
public class GhostMetadata {
  public string level;
  public Guid ride;
  public string url;
  public bool personalBest;
  public string nick;
  public string id;
  public int distance;
  public float time;
  public float progress;
  public string avatarUrl;
  [NonSerialized] public Color avatarBackgroundColor;
  private float[] avatarBackgroundColorStore;

  [OnSerializing]
  void BeforeStoring(StreamingContext context) {
    avatarBackgroundColorStore = new float[] { avatarBackgroundColor.r, avatarBackgroundColor.g, avatarBackgroundColor.b };
  }

  [OnDeserialized]
  void AfterLoading(StreamingContext context) {
    avatarBackgroundColor = new Color(avatarBackgroundColorStore[0], avatarBackgroundColorStore[1], avatarBackgroundColorStore[2], 1f);
  }

  // The state after a store/load cycle, for comparisons.
  public void AsLoaded() {
    BeforeStoring(new StreamingContext());
    AfterLoading(new StreamingContext());
  }
}

[Serializable]
public class RemoteConfiguration {
  public string version;
  public int gemsInitial = 15;
  public int coinsInitial = 2500;
  public int coinsPerGem = 750;
  public int adsGameOverReward = 1000;
  public int freeGiftInterval = 14400;
  public int freeGift = 3;
  public bool ratingAsk = false;
  public int ratingThreshold = 5;
  public int refuelGems = 5;
  public bool tutorialEnabled = true;
  public bool sneakPeek = false;
  public bool fuelDisabled = false;
  public int postRollInterval = -1;
  internal Dictionary<string, int> levelCoins;
}

// The cases; tests/interop/Fixtures.cpp builds the same values.
static class Fixtures {
  public static object Make(string name) {
    switch (name) {
      case "profile-new": {
        var p = new PlayerData();
        p.guid = new Guid("0f8fad5b-d9cb-469f-a165-70867728950e");
        p.deviceUuid = new Guid("7c9e6679-7425-40de-944b-e07fc1f90ae7");
        p.coins = 2500;
        p.jams = 15;
        p.unlockedVehicles = new List<string>();
        p.equippedUpgradeLevels = new Dictionary<string, int[]>();
        p.availableUpgradeLevels = new Dictionary<string, int[]>();
        p.bestDistances = new Dictionary<string, int>();
        p.totalDistances = new Dictionary<string, long>();
        p.bestScores = new Dictionary<string, PlayerData.Score>();
        return p;
      }
      case "profile-full": {
        var p = new PlayerData();
        p.guid = new Guid("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
        p.deviceUuid = new Guid("a1b2c3d4-e5f6-4789-abcd-ef0123456789");
        p.playerId = 1234567890123L;
        p.invite = "INV42";
        p.nick = "Zoë 雪山 \U0001F697";
        p.premium = true;
        p.country = null;
        p.underage = false;
        p.coins = 98765;
        p.jams = -3;
        p.unlockedWorlds = null;
        p.unlockedVehicles = new List<string> { "rusty", "hover", "monster", "jeep", "tractor" };
        p.equippedUpgradeLevels = new Dictionary<string, int[]>();
        p.availableUpgradeLevels = new Dictionary<string, int[]>();
        for (int i = 0; i < p.unlockedVehicles.Count; ++i) {
          p.equippedUpgradeLevels[p.unlockedVehicles[i]] = new int[] { 1 + i, 2, 3 - i, 4 };
          p.availableUpgradeLevels[p.unlockedVehicles[i]] = new int[] { 5, 5 - i, 4, 1 + i };
        }
        p.temperatures = new Dictionary<string, long[]> { { "rusty", new long[] { 1, -2, long.MaxValue } }, { "hover", new long[0] } };
        p.bestDistances = new Dictionary<string, int> { { "forest01", 120 }, { "forest02", -7 } };
        p.totalDistances = new Dictionary<string, long> { { "rusty", 5000000000L }, { "hover", 0 } };
        p.bestScores = new Dictionary<string, PlayerData.Score>();
        for (int i = 0; i < 40; ++i) {
          p.bestScores["level" + i.ToString("00")] = new PlayerData.Score {
            Progress = i / 32f, Completed = i % 2 == 0, Distance = 100 * i + 7, Time = 10.5f + i * 0.25f,
            Rank = i % 5, Flag = i % 3 == 0 };
        }
        p.coinDoublerValidTimestamp = 1700000000L;
        p.lastFreeGiftTimestamp = 1700003600L;
        p.lastDailyGiftTimestamp = -1L;
        p.ratedGame = true;
        p.lastRatedVersion = "1.2.3";
        p.facebookPromptShown = true;
        return p;
      }
      case "ghost-avatar": {
        var g = new GhostMetadata();
        g.level = "forest02";
        g.ride = new Guid("e2c8ff1c-7f4a-4d3b-9c8e-1a2b3c4d5e6f");
        g.url = "https://example.invalid/ghosts/1.ghost";
        g.personalBest = false;
        g.nick = "Ana Müller";
        g.id = "p-17";
        g.distance = 812;
        g.time = 95.4f;
        g.progress = 1f;
        g.avatarUrl = "https://example.invalid/a.png";
        g.avatarBackgroundColor = new Color(0.2f, 0.4f, 0.6f, 0.5f);
        return g;
      }
      case "ghost-plain": {
        var g = new GhostMetadata();
        g.level = "desert01";
        g.ride = new Guid("00000000-0000-0000-0000-000000000001");
        g.personalBest = true;
        g.distance = 55;
        g.time = 12.25f;
        g.progress = 0.125f;
        return g;
      }
      case "config-coins": {
        var c = new RemoteConfiguration();
        c.version = "1.0.0";
        c.freeGift = 5;
        c.postRollInterval = 300;
        c.ratingAsk = true;
        c.levelCoins = new Dictionary<string, int> { { "forest01", 150 }, { "forest02", 0 }, { "desert01", -1 }, { "山", 7 } };
        return c;
      }
      case "config-nocoins": {
        var c = new RemoteConfiguration();
        c.version = "0.9";
        return c;
      }
    }
    throw new ArgumentException("unknown case " + name);
  }
}

static class Program {
  static int Main(string[] args) {
    if (args.Length != 3) {
      Console.Error.WriteLine("usage: Cragway.exe write|check <case> <file>");
      return 2;
    }
    var formatter = new BinaryFormatter();
    object expected = Fixtures.Make(args[1]);
    if (args[0] == "write") {
      using (var stream = File.Create(args[2])) formatter.Serialize(stream, expected);
      return 0;
    }
    object actual;
    using (var stream = File.OpenRead(args[2])) {
      actual = formatter.Deserialize(stream);
      if (stream.Position != stream.Length) return Fail("trailing bytes after the record");
    }
    var ghost = expected as GhostMetadata;
    if (ghost != null) ghost.AsLoaded();
    string difference = Compare(expected, actual, "root");
    return difference == null ? 0 : Fail(difference);
  }

  static int Fail(string message) {
    Console.Error.WriteLine("MISMATCH: " + message);
    return 1;
  }

  // Field-by-field comparison; dictionaries and lists in enumeration order.
  static string Compare(object e, object a, string path) {
    if (e == null || a == null) return (e == null && a == null) ? null : path + ": " + Show(e) + " != " + Show(a);
    if (e.GetType() != a.GetType()) return path + ": type " + e.GetType() + " != " + a.GetType();
    if (e is string || e.GetType().IsPrimitive || e is Guid) return e.Equals(a) ? null : path + ": " + Show(e) + " != " + Show(a);
    if (e is IDictionary) {
      var ed = (IDictionary)e;
      var ad = (IDictionary)a;
      if (ed.Count != ad.Count) return path + ": count " + ed.Count + " != " + ad.Count;
      var ek = new ArrayList(ed.Keys);
      var ak = new ArrayList(ad.Keys);
      for (int i = 0; i < ek.Count; ++i) {
        string d = Compare(ek[i], ak[i], path + ".key[" + i + "]");
        if (d == null) d = Compare(ed[ek[i]], ad[ak[i]], path + "[" + ek[i] + "]");
        if (d != null) return d;
      }
      return null;
    }
    if (e is IList) {
      var el = (IList)e;
      var al = (IList)a;
      if (el.Count != al.Count) return path + ": count " + el.Count + " != " + al.Count;
      for (int i = 0; i < el.Count; ++i) {
        string d = Compare(el[i], al[i], path + "[" + i + "]");
        if (d != null) return d;
      }
      return null;
    }
    foreach (var field in e.GetType().GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic)) {
      string d = Compare(field.GetValue(e), field.GetValue(a), path + "." + field.Name);
      if (d != null) return d;
    }
    return null;
  }

  static string Show(object o) { return o == null ? "null" : o.ToString(); }
}
