/*
 * Builds ggml graphs for a Whisper encoder and decoder and runs them on the CPU over weights that
 * stay where the loader put them. kodieren turns the mel frames of one segment into encoder states
 * and leaves their cross-attention keys and values in tensors that outlive the graph. dekodieren
 * then takes the whole token sequence, computes the positions not yet cached and returns the
 * logits after the last token, so kodieren has to succeed first. Both share one graph allocator
 * and the per-layer caches; quellen_ and vergangen_ say how much of those caches is valid.
 */
#include <ggml-alloc.h>
#include <ggml-backend.h>
#include <ggml.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "hoeren/diktat.hpp"

namespace kelvo::hoeren {

namespace {

// ggml_norm adds this to the variance before the root, so a row of equal values does not divide by
// zero.
constexpr float kNormEps = 1e-5f;
// Encoder positions of one 30 s segment (checked against config.json by the loader).
constexpr std::int64_t kQuellenHoechstens = 1500;
// Sizes the metadata context as well as the graph's node list, so weight headers and views count
// against it too, not just computed nodes.
constexpr std::size_t kKnotenHoechstens = 16384;

// Whisper was trained with the exact GELU; ggml's own is the tanh form
// through an fp16 table, off by up to 1e-3.
void gelu_genau(ggml_tensor* ziel, const ggml_tensor* x, int ith, int nth, void*) {
    const std::int64_t n = ggml_nelements(ziel);
    // Rounded up so that the chunks cover the rest of the division: 10 elements on 4 threads give
    // chunks of 3, that is 0-3, 3-6, 6-9 and 9-10. The two std::min calls clip the end; with 5
    // elements the fourth thread gets the empty range 5-5.
    const std::int64_t stueck = (n + nth - 1) / nth;
    const std::int64_t von = std::min(n, stueck * ith), bis = std::min(n, von + stueck);
    const auto* ein = static_cast<const float*>(x->data);
    auto* aus = static_cast<float*>(ziel->data);
    for (std::int64_t i = von; i < bis; ++i)
        aus[i] = 0.5f * ein[i] * (1.0f + std::erf(ein[i] * float(M_SQRT1_2)));
}

// Holds the tensor headers and the graph of a single run. The `true` is no_alloc: tensor data is
// not placed here but by the graph allocator, so `data` is null for a new tensor until
// ggml_gallocr_alloc_graph has run or a pointer is set by hand.
struct Kontext {
    ggml_context* ctx = nullptr;
    Kontext() {
        const ggml_init_params p{ggml_tensor_overhead() * kKnotenHoechstens +
                                     ggml_graph_overhead_custom(kKnotenHoechstens, false),
                                 nullptr, true};
        ctx = ggml_init(p);
    }
    ~Kontext() { ggml_free(ctx); }
    Kontext(const Kontext&) = delete;
    Kontext& operator=(const Kontext&) = delete;
};

class WhisperNetz final : public Netz {
  public:
    WhisperNetz(const Netzgewichte& g, const Aufbau& a) : g_(g), a_(a) {}

    // einrichten can stop halfway, so each handle is tested. The buffer goes before the backend it
    // was allocated from.
    ~WhisperNetz() override {
        if (zuteiler_) ggml_gallocr_free(zuteiler_);
        if (speicher_) ggml_backend_buffer_free(speicher_);
        if (speicher_ctx_) ggml_free(speicher_ctx_);
        if (cpu_) ggml_backend_free(cpu_);
    }

    std::expected<void, std::string> einrichten() {
        cpu_ = ggml_backend_cpu_init();
        if (!cpu_) return std::unexpected("Der Rechenkern liess sich nicht starten.");
        // ggml's workers spin while they wait: a small network gets few of them.
        const unsigned kerne = std::max(1u, std::thread::hardware_concurrency());
        // One thread per 128 of model width, between 1 and 8 and not above the core count: a width
        // of 384 gives 3, 1280 gives 10 and is cut to 8. hardware_concurrency may return 0, and
        // the max above keeps the clamp's upper bound from falling below its lower one.
        ggml_backend_cpu_set_n_threads(cpu_,
                                       int(std::clamp(a_.d_model / 128, 1u, std::min(kerne, 8u))));
        zuteiler_ = ggml_gallocr_new(ggml_backend_get_default_buffer_type(cpu_));
        if (!zuteiler_) return std::unexpected("Kein Speicher für die Rechnung.");

        const std::size_t schichten = g_.dekodierer.schichten.size();
        // Four cache tensors per layer; the extra slot keeps the size above zero when there are no
        // decoder layers.
        const ggml_init_params p{ggml_tensor_overhead() * (4 * schichten + 1), nullptr, true};
        speicher_ctx_ = ggml_init(p);
        if (!speicher_ctx_) return std::unexpected("Kein Speicher für den Zwischenspeicher.");
        const std::int64_t d = a_.d_model, h = a_.decoder_attention_heads;
        for (std::size_t i = 0; i < schichten; ++i) {
            selbst_k_.push_back(
                ggml_new_tensor_2d(speicher_ctx_, GGML_TYPE_F32, d, a_.max_target_positions));
            selbst_v_.push_back(
                ggml_new_tensor_2d(speicher_ctx_, GGML_TYPE_F32, d, a_.max_target_positions));
            kreuz_k_.push_back(
                ggml_new_tensor_2d(speicher_ctx_, GGML_TYPE_F32, d, kQuellenHoechstens));
            // Stored transposed per head, as the product with the attention weights reads it.
            kreuz_v_.push_back(
                ggml_new_tensor_3d(speicher_ctx_, GGML_TYPE_F32, kQuellenHoechstens, d / h, h));
        }
        // With no tensors in the context the allocation returns null, which would look like
        // running out of memory.
        if (schichten) {
            speicher_ = ggml_backend_alloc_ctx_tensors(speicher_ctx_, cpu_);
            if (!speicher_) return std::unexpected("Kein Speicher für den Zwischenspeicher.");
        }
        return {};
    }

    // Runs the encoder over one segment and fills the cross-attention caches. `mel` holds the
    // bands one after another, each with `rahmen` values, because ggml's first dimension is the
    // contiguous one.
    std::expected<void, std::string> kodieren(std::span<const float> mel,
                                              std::size_t rahmen) override {
        const std::int64_t baender = a_.num_mel_bins;
        if (rahmen == 0 || mel.size() != std::size_t(baender) * rahmen)
            return std::unexpected(fmt::format("{} Werte für {} Rahmen", mel.size(), rahmen));
        // The output length of a width-3 kernel with padding 1 and stride 2: 3000 frames give 2999
        // / 2 + 1 = 1500, the most the caches hold, and 3001 give 1501 and are refused. conv1 has
        // stride 1 and keeps the length.
        const std::int64_t quellen = (std::int64_t(rahmen) - 1) / 2 + 1;  // conv2 halves them
        if (quellen > kQuellenHoechstens)
            return std::unexpected(fmt::format("{} Rahmen sind mehr als ein Segment", rahmen));

        Kontext k;
        if (!k.ctx) return std::unexpected("Kein Speicher für die Rechnung.");
        auto* c = k.ctx;
        auto* gf = ggml_new_graph_custom(c, kKnotenHoechstens, false);
        auto* eingabe = ggml_new_tensor_2d(c, GGML_TYPE_F32, std::int64_t(rahmen), baender);
        ggml_set_input(eingabe);

        auto* x = gelu(c, faltung(c, g_.conv1_w, g_.conv1_b, eingabe, 1));
        x = gelu(c, faltung(c, g_.conv2_w, g_.conv2_b, x, 2));
        // The convolutions yield [quellen, d], while the layers below want one contiguous row of d
        // values per position.
        x = ggml_cont(c, ggml_transpose(c, x));  // [d, quellen]
        x = ggml_add(c, x, zeilen(c, g_.kodierer.positionen, 0, quellen));
        const int h = int(a_.encoder_attention_heads);
        for (const auto& s : g_.kodierer.schichten) {
            // Normalisation comes before the attention and the unnormalised x is added back
            // afterwards; the weights depend on this order. The -1 below switches the causal mask
            // off, so a position sees the whole segment.
            auto* n = norm(c, x, s.selbst_norm_w, s.selbst_norm_b);
            auto* q = abfrage(c, s.selbst, n, h);
            auto* kk = kopfweise(c, linear(c, n, s.selbst.k_w, nullptr), h);
            auto* v = transponiert(c, linear(c, n, s.selbst.v_w, s.selbst.v_b), h);
            x = ggml_add(c, x, ausgabe(c, s.selbst, aufmerksamkeit(c, q, kk, v, -1)));
            x = ggml_add(c, x, vorwaerts(c, s, x));
        }
        x = norm(c, x, g_.kodierer.norm_w, g_.kodierer.norm_b);

        // The cross-attention keys and values stay for every decoding step of the segment.
        const int hd = int(a_.decoder_attention_heads);
        const std::int64_t d = a_.d_model;
        for (std::size_t i = 0; i < g_.dekodierer.schichten.size(); ++i) {
            const auto& s = g_.dekodierer.schichten[i];
            auto* kk = linear(c, x, s.kreuz.k_w, nullptr);
            // Nothing in the graph consumes these copies, so they have to be added as roots of
            // their own or they would not be computed. The view covers `quellen` rows; those
            // behind it may still hold an earlier, longer segment.
            ggml_build_forward_expand(
                gf,
                ggml_cpy(c, kk, ggml_view_2d(c, kreuz_k_[i], d, quellen, kreuz_k_[i]->nb[1], 0)));
            // [d, quellen] is split into [d/hd, hd, quellen] and permuted to [quellen, d/hd, hd],
            // the layout of kreuz_v_. Doing it here once saves the transposition in each decoding
            // step.
            auto* v = ggml_permute(
                c, ggml_reshape_3d(c, linear(c, x, s.kreuz.v_w, s.kreuz.v_b), d / hd, hd, quellen),
                1, 2, 0, 3);
            ggml_build_forward_expand(gf, ggml_cpy(c, v, kreuz_v_ansicht(c, i, quellen)));
        }
        // Without decoder layers there are no copies to pull the encoder in, and the graph would
        // be empty.
        if (g_.dekodierer.schichten.empty()) ggml_build_forward_expand(gf, x);

        if (!ggml_gallocr_alloc_graph(zuteiler_, gf))
            return std::unexpected("Kein Speicher für die Rechnung.");
        // The input has memory only after the allocation above, so the copy cannot move further
        // up.
        std::memcpy(eingabe->data, mel.data(), mel.size_bytes());
        if (ggml_backend_graph_compute(cpu_, gf) != GGML_STATUS_SUCCESS)
            return std::unexpected("Der Kodierer ist nicht durchgelaufen.");
        // Set after a successful run. Resetting vergangen_ drops the self-attention rows of the
        // previous segment, which later steps overwrite.
        quellen_ = quellen;
        vergangen_ = 0;
        return {};
    }

    // `folge` is the complete sequence, not just the new tokens. Its first vergangen_ tokens are
    // taken from the cache without comparing them, so a caller that changes an earlier token has
    // to pass `neu`.
    std::expected<std::vector<float>, std::string> dekodieren(std::span<const std::uint32_t> folge,
                                                              bool neu) override {
        if (quellen_ == 0) return std::unexpected("Der Dekodierer lief vor dem Kodierer.");
        if (neu) vergangen_ = 0;
        // Requires at least one new token, which also refuses an empty sequence since 0 <= 0. The
        // upper limit is the number of rows in the self-attention cache.
        if (folge.size() <= vergangen_ || folge.size() > a_.max_target_positions)
            return std::unexpected(fmt::format("{} Token nach {} bei höchstens {}", folge.size(),
                                               vergangen_, a_.max_target_positions));
        // ids index rows of the embedding table, so one outside it must not reach ggml_get_rows.
        for (const auto id : folge)
            if (id >= a_.vocab_size)
                return std::unexpected(
                    fmt::format("Token {} liegt außerhalb des Wortschatzes", id));
        // A first call with 4 tokens gives alt = 0 and neue = 4; the next with 5 gives alt = 4 and
        // neue = 1, so a single position is computed.
        const std::int64_t alt = std::int64_t(vergangen_), neue = std::int64_t(folge.size()) - alt;
        const std::int64_t alle = alt + neue;
        const std::int64_t d = a_.d_model;
        const int h = int(a_.decoder_attention_heads);

        Kontext k;
        if (!k.ctx) return std::unexpected("Kein Speicher für die Rechnung.");
        auto* c = k.ctx;
        auto* gf = ggml_new_graph_custom(c, kKnotenHoechstens, false);
        auto* ids = ggml_new_tensor_1d(c, GGML_TYPE_I32, neue);
        ggml_set_input(ids);

        auto* x = ggml_get_rows(c, gewicht(c, g_.einbettung), ids);
        x = ggml_add(c, x, zeilen(c, g_.dekodierer.positionen, alt, neue));
        for (std::size_t i = 0; i < g_.dekodierer.schichten.size(); ++i) {
            const auto& s = g_.dekodierer.schichten[i];
            auto* n = norm(c, x, s.selbst_norm_w, s.selbst_norm_b);
            auto* q = abfrage(c, s.selbst, n, h);
            const std::size_t zeile = selbst_k_[i]->nb[1];
            // The new keys go behind the `alt` rows already cached. The view read below refers to
            // the cache tensor and not to this copy, so the graph knows no dependency between
            // them: expanding the copies first is what puts the write before the read.
            ggml_build_forward_expand(
                gf, ggml_cpy(c, linear(c, n, s.selbst.k_w, nullptr),
                             ggml_view_2d(c, selbst_k_[i], d, neue, zeile, alt * zeile)));
            ggml_build_forward_expand(
                gf, ggml_cpy(c, linear(c, n, s.selbst.v_w, s.selbst.v_b),
                             ggml_view_2d(c, selbst_v_[i], d, neue, zeile, alt * zeile)));
            auto* kk = kopfweise(c, ggml_view_2d(c, selbst_k_[i], d, alle, zeile, 0), h);
            auto* v = transponiert(c, ggml_view_2d(c, selbst_v_[i], d, alle, zeile, 0), h);
            // `alt` shifts the causal mask past the cached keys: with alt = 4 and one new token,
            // that token sees keys 0 to 4.
            x = ggml_add(c, x, ausgabe(c, s.selbst, aufmerksamkeit(c, q, kk, v, int(alt))));

            n = norm(c, x, s.kreuz_norm_w, s.kreuz_norm_b);
            q = abfrage(c, s.kreuz, n, h);
            // Reads as many rows as the last kodieren wrote, without a mask.
            kk = kopfweise(
                c, ggml_view_2d(c, kreuz_k_[i], d, std::int64_t(quellen_), kreuz_k_[i]->nb[1], 0),
                h);
            x = ggml_add(
                c, x,
                ausgabe(c, s.kreuz, aufmerksamkeit(c, q, kk, kreuz_v_ansicht(c, i, quellen_), -1)));
            x = ggml_add(c, x, vorwaerts(c, s, x));
        }
        x = norm(c, x, g_.dekodierer.norm_w, g_.dekodierer.norm_b);
        // The next token depends on the last position alone, so the product with the whole
        // vocabulary is done for one row instead of `neue`.
        auto* letzte = ggml_view_1d(c, x, d, std::size_t(neue - 1) * x->nb[1]);
        auto* logits = ggml_mul_mat(c, gewicht(c, g_.projektion), letzte);
        // Keeps the allocator from giving the result's memory to another tensor of the graph.
        ggml_set_output(logits);
        ggml_build_forward_expand(gf, logits);

        if (!ggml_gallocr_alloc_graph(zuteiler_, gf))
            return std::unexpected("Kein Speicher für die Rechnung.");
        std::memcpy(ids->data, folge.data() + alt, std::size_t(neue) * sizeof(std::uint32_t));
        if (ggml_backend_graph_compute(cpu_, gf) != GGML_STATUS_SUCCESS)
            return std::unexpected("Der Dekodierer ist nicht durchgelaufen.");
        // Advanced after success, so a failed step can be repeated with the same sequence and
        // writes the same cache rows again.
        vergangen_ = folge.size();
        const auto* w = static_cast<const float*>(logits->data);
        // Copied out because the next graph reuses the allocator's memory.
        return std::vector<float>(w, w + a_.vocab_size);
    }

  private:
    // A weight as ggml sees it: the shape reversed, the data left in the mapped file.
    static ggml_tensor* gewicht(ggml_context* c, const Tensor* t) {
        // A stored shape [vocab, d] becomes ne = [d, vocab]; the values themselves need no
        // reordering. Unused dimensions stay 1, as ggml expects.
        std::int64_t ne[4] = {1, 1, 1, 1};
        const int n = int(t->form.size());
        for (int i = 0; i < n; ++i) ne[i] = std::int64_t(t->form[std::size_t(n - 1 - i)]);
        auto* g = ggml_new_tensor(c, GGML_TYPE_F32, n, ne);
        // A tensor whose data is already set is left alone by the graph allocator. The const_cast
        // holds as long as graphs use weights as sources and not as targets.
        g->data = const_cast<std::uint8_t*>(t->daten.data());
        return g;
    }

    // Rows [von, von + n) of a table such as the position embeddings.
    static ggml_tensor* zeilen(ggml_context* c, const Tensor* t, std::int64_t von, std::int64_t n) {
        auto* g = gewicht(c, t);
        return ggml_view_2d(c, g, g->ne[0], n, g->nb[1], std::size_t(von) * g->nb[1]);
    }

    static ggml_tensor* gelu(ggml_context* c, ggml_tensor* x) {
        // gelu_genau walks the data as one flat array, so a view with gaps or swapped axes has to
        // be copied first.
        return ggml_map_custom1(c, ggml_is_contiguous(x) ? x : ggml_cont(c, x), gelu_genau,
                                GGML_N_TASKS_MAX, nullptr);
    }

    static ggml_tensor* linear(ggml_context* c, ggml_tensor* x, const Tensor* w, const Tensor* b) {
        // ggml_mul_mat multiplies along the first dimension of both operands: w [in, out] and x
        // [in, n] give [out, n]. A null b means no bias, as with the key projections.
        auto* y = ggml_mul_mat(c, gewicht(c, w), x);
        return b ? ggml_add(c, y, gewicht(c, b)) : y;
    }

    static ggml_tensor* norm(ggml_context* c, ggml_tensor* x, const Tensor* w, const Tensor* b) {
        // ggml_norm brings each row to mean 0 and variance 1; the learned scale and shift follow
        // as broadcast vectors.
        return ggml_add(c, ggml_mul(c, ggml_norm(c, x, kNormEps), gewicht(c, w)), gewicht(c, b));
    }

    // A 1-D convolution with padding 1 over [länge, kanäle]; the columns stay in F32.
    static ggml_tensor* faltung(ggml_context* c, const Tensor* w, const Tensor* b, ggml_tensor* x,
                                int schritt) {
        auto* kern = gewicht(c, w);  // [3, kanäle, ausgänge]
        // Lays the window of each output position out as one row of 3 · kanäle values, which turns
        // the convolution into the matrix product below with result [positions, ausgänge].
        auto* spalten = ggml_im2col(c, kern, x, schritt, 0, 1, 0, 1, 0, false, GGML_TYPE_F32);
        auto* y = ggml_mul_mat(c, ggml_reshape_2d(c, spalten, spalten->ne[0], spalten->ne[1]),
                               ggml_reshape_2d(c, kern, kern->ne[0] * kern->ne[1], kern->ne[2]));
        // Shaped [1, ausgänge] so that the bias spreads over the positions; as a plain vector it
        // would be matched against them instead.
        return ggml_add(c, y, ggml_reshape_2d(c, gewicht(c, b), 1, kern->ne[2]));
    }

    // [d, n] → [d/h, n, h]
    static ggml_tensor* kopfweise(ggml_context* c, ggml_tensor* x, int h) {
        // With d = 384, h = 6 and n = 10 this goes from [64, 6, 10] to [64, 10, 6]. It is a view
        // without a copy, and d has to be divisible by h.
        return ggml_permute(c, ggml_reshape_3d(c, x, x->ne[0] / h, h, x->ne[1]), 0, 2, 1, 3);
    }
    // [d, n] → [n, d/h, h]
    static ggml_tensor* transponiert(ggml_context* c, ggml_tensor* x, int h) {
        // The copy is needed because ggml_mul_mat refuses a transposed first operand, and the
        // values are used as one.
        return ggml_cont(
            c, ggml_permute(c, ggml_reshape_3d(c, x, x->ne[0] / h, h, x->ne[1]), 1, 2, 0, 3));
    }

    static ggml_tensor* abfrage(ggml_context* c, const Aufmerksamkeit& a, ggml_tensor* n, int h) {
        // Scaling the queries equals dividing the scores by the root of the head width, but
        // touches fewer numbers when there are many keys: a width of 64 gives 1/8.
        const float skala = 1.0f / std::sqrt(float(n->ne[0] / h));
        return kopfweise(c, ggml_scale(c, linear(c, n, a.q_w, a.q_b), skala), h);
    }

    // softmax(q·kᵀ)·v per head; with `vergangen` ≥ 0 a position sees only
    // itself and the positions before it.
    static ggml_tensor* aufmerksamkeit(ggml_context* c, ggml_tensor* q, ggml_tensor* k,
                                       ggml_tensor* v, int vergangen) {
        auto* gewichte = ggml_mul_mat(c, k, q);  // [schlüssel, abfragen, köpfe]
        // Scores of later positions become minus infinity, which the softmax turns into weight 0.
        // It has to come before the softmax, or the remaining weights would not sum to 1.
        if (vergangen >= 0) gewichte = ggml_diag_mask_inf(c, gewichte, vergangen);
        gewichte = ggml_soft_max(c, gewichte);
        auto* y = ggml_mul_mat(c, v, gewichte);  // [d/h, abfragen, köpfe]
        // Brings the heads of one position next to each other, [d/h, köpfe, abfragen], and copies
        // them so that the reshape can join them to rows of d.
        y = ggml_cont(c, ggml_permute(c, y, 0, 2, 1, 3));
        return ggml_reshape_2d(c, y, y->ne[0] * y->ne[1], y->ne[2]);
    }

    static ggml_tensor* ausgabe(ggml_context* c, const Aufmerksamkeit& a, ggml_tensor* y) {
        return linear(c, y, a.o_w, a.o_b);
    }

    // Returns the change and not the sum; the callers add x themselves.
    static ggml_tensor* vorwaerts(ggml_context* c, const Schicht& s, ggml_tensor* x) {
        auto* n = norm(c, x, s.norm_w, s.norm_b);
        return linear(c, gelu(c, linear(c, n, s.fc1_w, s.fc1_b)), s.fc2_w, s.fc2_b);
    }

    ggml_tensor* kreuz_v_ansicht(ggml_context* c, std::size_t i, std::size_t quellen) const {
        auto* t = kreuz_v_[i];
        // The strides come from the full-size tensor, so a shorter segment leaves gaps between its
        // rows. kodieren writes and dekodieren reads through this same view, which keeps both on
        // one layout.
        return ggml_view_3d(c, t, std::int64_t(quellen), t->ne[1], t->ne[2], t->nb[1], t->nb[2], 0);
    }

    // A reference: the weights have to outlive the network, which reads them in each run.
    const Netzgewichte& g_;
    Aufbau a_;
    ggml_backend_t cpu_ = nullptr;
    ggml_gallocr_t zuteiler_ = nullptr;
    ggml_context* speicher_ctx_ = nullptr;
    ggml_backend_buffer_t speicher_ = nullptr;
    // Index i is the decoder layer in all four; the tensors belong to speicher_ctx_ and their data
    // to speicher_.
    std::vector<ggml_tensor*> selbst_k_, selbst_v_, kreuz_k_, kreuz_v_;
    std::size_t quellen_ = 0;    // encoder positions of the current segment
    std::size_t vergangen_ = 0;  // tokens in the attention cache
};

}  // namespace

std::expected<std::unique_ptr<Netz>, std::string> whisper_bauen(const Netzgewichte& g,
                                                                const Aufbau& a) {
    auto netz = std::make_unique<WhisperNetz>(g, a);
    // When the set-up fails, `netz` goes out of scope and its destructor releases whatever had
    // been created.
    if (auto e = netz->einrichten(); !e) return std::unexpected(std::move(e.error()));
    return netz;
}

}  // namespace kelvo::hoeren
