#!/usr/bin/python3
"""Builds two tiny Whisper-shaped models and torch's answers for them.

d_model 16, one encoder and one decoder layer, 4 heads, 80 and 128 mel bands,
a byte-level vocabulary of 60 tokens with the special ones, weights from a
fixed seed. Written per model: model.safetensors (HF names; the 128-band one
ties the projection to the embedding), tokenizer.json, config.json; and
erwartet.json: for each recording the greedy tokens per 30 s segment, the
logits of the first and the last step, and the text.

The forward pass is written out here (pre-norm layers, exact GELU, q scaled
after its bias, layer norm eps 1e-5), the log-mel computed in float64 by the
same rule as the program. A seed whose greedy choice ever wins by less than
1e-3 is skipped, so float rounding cannot flip a token, and so is one whose
speech gives fewer than 8 different tokens (the attention cache would be
barely used). Needs python3-torch;
run once from this folder, the outputs are committed.
"""
import json
import math
import pathlib
import struct
import wave

import torch

HIER = pathlib.Path(__file__).resolve().parent
AUFNAHMEN = HIER.parent / "aufnahmen"
MELBANK = HIER.parents[1] / "daten"

D, HEADS, FFN = 16, 4, 64
QUELLEN, ZIELE = 1500, 448
RATE, SCHRITT, SEGMENT = 16000, 160, 3000

# Byte-level texts ("Ġ" is the space byte, "Ã¤" is "ä" in UTF-8 bytes).
EBEN = ["D", "H", "a", "e", "i", "n", "s", "t", "r", "l", "h", "c", "d", "m", "u", "g", "k", "o",
        ".", ",", "!", "?", "Ġ", "Ġdas", "Ġist", "Ġein", "Ġund", "Ġdie", "Ġder", "Ġich", "Ġes",
        "Ġzu", "Ġmit", "Ġnicht", "Ã¤", "Ã¶", "Ã¼", "ÃŁ", "Hallo", "Ġkurz"]
BESONDERS = ["<|endoftext|>", "<|startoftranscript|>", "<|en|>", "<|de|>", "<|translate|>",
             "<|transcribe|>", "<|startoflm|>", "<|startofprev|>", "<|nocaptions|>",
             "<|notimestamps|>"] + [f"<|{i * 0.02:.2f}|>" for i in range(10)]
TOKEN = EBEN + BESONDERS
V = len(TOKEN)
ID = {t: i for i, t in enumerate(TOKEN)}
UNTERDRUECKT = [1, 19, ID["<|en|>"], ID["<|startoflm|>"], ID["<|startofprev|>"], ID["<|nocaptions|>"]]


def bytes_zu_zeichen():
    b = list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) + list(range(ord("®"), ord("ÿ") + 1))
    c = b[:]
    n = 0
    for x in range(256):
        if x not in b:
            b.append(x)
            c.append(256 + n)
            n += 1
    return {chr(z): x for x, z in zip(b, c)}


ZEICHEN = bytes_zu_zeichen()


def text_der(ids):
    roh = b"".join(bytes(ZEICHEN[z] for z in TOKEN[i]) for i in ids if TOKEN[i] not in BESONDERS)
    return roh.decode("utf-8", errors="replace")


def wav_proben(pfad):
    with wave.open(str(pfad)) as w:
        assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2
        roh = w.readframes(w.getnframes())
    return torch.tensor(struct.unpack(f"<{len(roh) // 2}h", roh), dtype=torch.float64) / 32768.0


def log_mel(proben, baender):
    bank = torch.tensor(struct.unpack(f"<{baender * 201}f", (MELBANK / f"mel{baender}.f32").read_bytes()),
                        dtype=torch.float64).reshape(baender, 201)
    x = torch.cat([proben, torch.zeros(30 * RATE, dtype=torch.float64)])
    fenster = torch.hann_window(400, periodic=True, dtype=torch.float64)
    spektrum = torch.stft(x, 400, SCHRITT, window=fenster, center=True, pad_mode="reflect", return_complex=True)
    leistung = spektrum[:, :-1].abs() ** 2
    mel = torch.log10(torch.clamp(bank @ leistung, min=1e-10))
    mel = torch.maximum(mel, mel.max() - 8.0)
    return ((mel + 4.0) / 4.0).float()


def gewichte(baender, seed, gebunden):
    g = torch.Generator().manual_seed(seed)

    def n(*form, s=0.2):
        return (torch.randn(*form, generator=g) * s).float()

    w = {"model.encoder.conv1.weight": n(D, baender, 3), "model.encoder.conv1.bias": n(D, s=0.1),
         "model.encoder.conv2.weight": n(D, D, 3), "model.encoder.conv2.bias": n(D, s=0.1),
         "model.encoder.embed_positions.weight": n(QUELLEN, D)}

    def schicht(vor, kreuz):
        for a in ["self_attn."] + (["encoder_attn."] if kreuz else []):
            for p in ["q_proj", "k_proj", "v_proj", "out_proj"]:
                w[vor + a + p + ".weight"] = n(D, D, s=0.4)
                if p != "k_proj":
                    w[vor + a + p + ".bias"] = n(D, s=0.1)
            norm = vor + ("self_attn_layer_norm." if a == "self_attn." else "encoder_attn_layer_norm.")
            w[norm + "weight"] = 1.0 + n(D, s=0.1)
            w[norm + "bias"] = n(D, s=0.1)
        w[vor + "fc1.weight"], w[vor + "fc1.bias"] = n(FFN, D), n(FFN, s=0.1)
        w[vor + "fc2.weight"], w[vor + "fc2.bias"] = n(D, FFN), n(D, s=0.1)
        w[vor + "final_layer_norm.weight"], w[vor + "final_layer_norm.bias"] = 1.0 + n(D, s=0.1), n(D, s=0.1)

    schicht("model.encoder.layers.0.", False)
    w["model.encoder.layer_norm.weight"], w["model.encoder.layer_norm.bias"] = 1.0 + n(D, s=0.1), n(D, s=0.1)
    w["model.decoder.embed_tokens.weight"] = n(V, D, s=1.0)
    w["model.decoder.embed_positions.weight"] = n(ZIELE, D)
    schicht("model.decoder.layers.0.", True)
    w["model.decoder.layer_norm.weight"], w["model.decoder.layer_norm.bias"] = 1.0 + n(D, s=0.1), n(D, s=0.1)
    if not gebunden:
        w["proj_out.weight"] = n(V, D, s=1.0)
    return w


def gelu(x):
    return torch.nn.functional.gelu(x, approximate="none")


def norm(x, w, vor):
    return torch.nn.functional.layer_norm(x, (D,), w[vor + "weight"], w[vor + "bias"], 1e-5)


def aufmerksamkeit(w, vor, x, quelle, kausal):
    hd = D // HEADS
    q = (x @ w[vor + "q_proj.weight"].T + w[vor + "q_proj.bias"]) * hd ** -0.5
    k = quelle @ w[vor + "k_proj.weight"].T
    v = quelle @ w[vor + "v_proj.weight"].T + w[vor + "v_proj.bias"]
    q, k, v = (t.reshape(t.shape[0], HEADS, hd).transpose(0, 1) for t in (q, k, v))
    s = q @ k.transpose(1, 2)
    if kausal:
        s = s.masked_fill(torch.triu(torch.ones(s.shape[1], s.shape[2], dtype=torch.bool), 1), float("-inf"))
    y = torch.softmax(s, dim=-1) @ v
    y = y.transpose(0, 1).reshape(x.shape[0], D)
    return y @ w[vor + "out_proj.weight"].T + w[vor + "out_proj.bias"]


def vorwaerts(w, vor, x):
    h = norm(x, w, vor + "final_layer_norm.")
    return gelu(h @ w[vor + "fc1.weight"].T + w[vor + "fc1.bias"]) @ w[vor + "fc2.weight"].T + w[vor + "fc2.bias"]


def kodieren(w, mel):
    x = gelu(torch.nn.functional.conv1d(mel[None], w["model.encoder.conv1.weight"], w["model.encoder.conv1.bias"],
                                        padding=1))
    x = gelu(torch.nn.functional.conv1d(x, w["model.encoder.conv2.weight"], w["model.encoder.conv2.bias"],
                                        stride=2, padding=1))[0].T
    x = x + w["model.encoder.embed_positions.weight"][: x.shape[0]]
    vor = "model.encoder.layers.0."
    h = norm(x, w, vor + "self_attn_layer_norm.")
    x = x + aufmerksamkeit(w, vor + "self_attn.", h, h, False)
    x = x + vorwaerts(w, vor, x)
    return norm(x, w, "model.encoder.layer_norm.")


def dekodieren(w, kodiert, folge):
    ids = torch.tensor(folge)
    x = w["model.decoder.embed_tokens.weight"][ids] + w["model.decoder.embed_positions.weight"][: len(folge)]
    vor = "model.decoder.layers.0."
    h = norm(x, w, vor + "self_attn_layer_norm.")
    x = x + aufmerksamkeit(w, vor + "self_attn.", h, h, True)
    h = norm(x, w, vor + "encoder_attn_layer_norm.")
    x = x + aufmerksamkeit(w, vor + "encoder_attn.", h, kodiert, False)
    x = x + vorwaerts(w, vor, x)
    x = norm(x, w, "model.decoder.layer_norm.")
    p = w.get("proj_out.weight", w["model.decoder.embed_tokens.weight"])
    return x[-1] @ p.T


def umschreiben(w, proben, baender):
    """Greedy per segment; None when a choice is too close to call."""
    mel = log_mel(proben, baender)
    F = mel.shape[1]
    inhalt = min(max(len(proben) // SCHRITT, 1), F)
    segmente, texte = [], []
    with torch.no_grad():
        for start in range(0, inhalt, SEGMENT):
            kodiert = kodieren(w, mel[:, start:start + min(F - start, SEGMENT)])
            folge = [ID["<|startoftranscript|>"], ID["<|de|>"], ID["<|transcribe|>"], ID["<|notimestamps|>"]]
            logits_erst = logits_letzt = None
            for _ in range(ZIELE // 2):
                l = dekodieren(w, kodiert, folge)
                logits_erst = l.tolist() if logits_erst is None else logits_erst
                logits_letzt = l.tolist()
                m = l.clone().double()
                m[UNTERDRUECKT + [ID["<|translate|>"]]] = float("-inf")
                m[ID["<|notimestamps|>"] + 1:] = float("-inf")
                oben = torch.topk(m, 2)
                if float(oben.values[0] - oben.values[1]) < 1e-3:
                    return None
                beste = int(oben.indices[0])
                if beste == ID["<|endoftext|>"]:
                    break
                folge.append(beste)
            segmente.append({"token": folge[4:], "logits_erster_schritt": logits_erst,
                             "logits_letzter_schritt": logits_letzt})
            t = text_der(folge[4:]).strip()
            if t:
                texte.append(t)
    return {"segmente": segmente, "text": " ".join(texte)}


def mit_stille(clip, lage_s, gesamt_s):
    """The clip at each start (seconds) in silence of gesamt_s seconds."""
    x = torch.zeros(int(gesamt_s * RATE), dtype=torch.float64)
    for s in lage_s:
        a = int(s * RATE)
        x[a:a + len(clip)] = clip
    return x


def safetensors(w):
    kopf, daten = {}, b""
    for name in sorted(w):
        roh = w[name].contiguous().numpy().astype("<f4").tobytes()
        kopf[name] = {"dtype": "F32", "shape": list(w[name].shape), "data_offsets": [len(daten), len(daten) + len(roh)]}
        daten += roh
    k = json.dumps(kopf, separators=(",", ":")).encode()
    k += b" " * (-len(k) % 8)
    return struct.pack("<Q", len(k)) + k + daten


def tokenizer():
    return {"version": "1.0",
            "added_tokens": [{"id": ID[t], "content": t, "special": True} for t in BESONDERS],
            "model": {"type": "BPE", "vocab": {t: ID[t] for t in EBEN}, "merges": []}}


def main():
    torch.set_num_threads(2)
    clip = wav_proben(AUFNAHMEN / "sprache_16k.wav")
    faelle = {80: {"sprache": clip, "lang45": mit_stille(clip, [0.0, 32.0], 45.0),
                   "stille": torch.zeros(RATE, dtype=torch.float64)},
              128: {"sprache": clip}}
    for baender, gebunden in ((80, False), (128, True)):
        ordner = HIER / f"m{baender}"
        ordner.mkdir(exist_ok=True)
        seed = 1
        while True:
            w = gewichte(baender, seed, gebunden)
            erwartet = {}
            for name, x in faelle[baender].items():
                erwartet[name] = umschreiben(w, x, baender)
                if erwartet[name] is None or len(set(erwartet["sprache"]["segmente"][0]["token"])) < 8:
                    break
            else:
                break
            seed += 1
        (ordner / "model.safetensors").write_bytes(safetensors(w))
        (ordner / "tokenizer.json").write_text(json.dumps(tokenizer(), ensure_ascii=False, indent=1))
        aufbau = {"num_mel_bins": baender, "max_source_positions": QUELLEN, "d_model": D,
                  "encoder_attention_heads": HEADS, "encoder_layers": 1, "vocab_size": V,
                  "max_target_positions": ZIELE, "decoder_attention_heads": HEADS, "decoder_layers": 1,
                  "suppress_tokens": UNTERDRUECKT}
        (ordner / "config.json").write_text(json.dumps(aufbau, indent=1))
        (ordner / "erwartet.json").write_text(json.dumps({"seed": seed, "faelle": erwartet}))
        print(baender, "seed", seed, {n: e["text"][:60] for n, e in erwartet.items()})


if __name__ == "__main__":
    main()
